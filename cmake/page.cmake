# Writes the manual page with the tree's version as ./version gives it now, where any of the
# version's sources listed in the file SOURCES, the page's template or this script is newer
# than the page or gone, or the page is missing; otherwise it runs nothing.
# Usage: cmake -DSOURCE_DIR=DIR -DPAGE=FILE -DSOURCES=FILE -P page.cmake
if(EXISTS "${PAGE}")
	file(STRINGS "${SOURCES}" sources)
	set(changed OFF)
	foreach(source IN LISTS sources "${SOURCE_DIR}/src/guess-number.6.in" "${CMAKE_CURRENT_LIST_FILE}")
		if(NOT EXISTS "${source}" OR "${source}" IS_NEWER_THAN "${PAGE}")
			set(changed ON)
			break()
		endif()
	endforeach()
	if(NOT changed)
		return()
	endif()
endif()
execute_process(COMMAND sh "${SOURCE_DIR}/version" --release OUTPUT_VARIABLE release
	OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "^.* " "" GUESS_RELEASE_DATE "${release}")
execute_process(COMMAND sh "${SOURCE_DIR}/version" OUTPUT_VARIABLE GUESS_VERSION
	OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file("${SOURCE_DIR}/src/guess-number.6.in" "${PAGE}" @ONLY)
file(TOUCH "${PAGE}")
