# Writes the manual page with the tree's version as ./version gives it now, which a commit
# or an edit may change without a new configure; run at every build, it rewrites the page
# only where that changes it. Usage: cmake -DSOURCE_DIR=DIR -DPAGE=FILE -P page.cmake
execute_process(COMMAND sh "${SOURCE_DIR}/version" --release OUTPUT_VARIABLE release
	OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^.* " "" GUESS_RELEASE_DATE "${release}")
execute_process(COMMAND sh "${SOURCE_DIR}/version" OUTPUT_VARIABLE GUESS_VERSION
	OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file("${SOURCE_DIR}/src/guess-number.6.in" "${PAGE}" @ONLY)
