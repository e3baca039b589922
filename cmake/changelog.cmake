# Turns NEWS into a Debian changelog compressed with gzip -9n.
# cmake -DNEWS=path -DOUTPUT=path.gz -DMAINTAINER="Name <address>" -DGZIP=gzip -P changelog.cmake
#
# A NEWS entry is a heading "guess VERSION (YYYY-MM-DD)" followed by its indented lines.
file(STRINGS "${NEWS}" lines)
set(changelog "")
set(entry "")
function(close_entry)
	if(version)
		string(REGEX REPLACE "^\n+|\n+$" "" body "${body}")
		execute_process(COMMAND date -u -R -d "${date}" OUTPUT_VARIABLE stamp
			OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
		string(APPEND changelog "guess (${version}) unstable; urgency=medium\n\n${body}\n\n"
			" -- ${MAINTAINER}  ${stamp}\n\n")
		set(changelog "${changelog}" PARENT_SCOPE)
	endif()
endfunction()
foreach(line IN LISTS lines)
	if(line MATCHES "^guess ([^ ]+) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
		close_entry()
		set(version "${CMAKE_MATCH_1}")
		set(date "${CMAKE_MATCH_2}")
		set(body "")
	elseif(version)
		string(APPEND body "${line}\n")
	elseif(NOT line STREQUAL "")
		message(FATAL_ERROR "NEWS: text before the first entry: ${line}")
	endif()
endforeach()
close_entry()
if(changelog STREQUAL "")
	message(FATAL_ERROR "NEWS: no entry")
endif()
string(REGEX REPLACE "\n\n$" "\n" changelog "${changelog}")
get_filename_component(plain "${OUTPUT}" NAME_WLE)
set(plain "${CMAKE_CURRENT_BINARY_DIR}/${plain}")
file(WRITE "${plain}" "${changelog}")
execute_process(COMMAND "${GZIP}" -9n -c "${plain}" OUTPUT_FILE "${OUTPUT}"
	COMMAND_ERROR_IS_FATAL ANY)
