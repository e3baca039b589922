# Writes the manual page with the tree's version as ./version gives it now, and dates the
# page as new, so that a build makes it again only where the version's sources have changed
# since. Usage: cmake -DSOURCE_DIR=DIR -DPAGE=FILE -P page.cmake
execute_process(COMMAND sh "${SOURCE_DIR}/version" --release OUTPUT_VARIABLE release
	OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^.* " "" GUESS_RELEASE_DATE "${release}")
execute_process(COMMAND sh "${SOURCE_DIR}/version" OUTPUT_VARIABLE GUESS_VERSION
	OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file("${SOURCE_DIR}/src/guess-number.6.in" "${PAGE}" @ONLY)
file(TOUCH "${PAGE}")
