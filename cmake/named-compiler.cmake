# The toolchain of the presets that name their compiler (sanitize, i386), which a machine
# may lack: configuring then stops saying which package brings it.
if(CMAKE_CXX_COMPILER AND NOT IS_ABSOLUTE "${CMAKE_CXX_COMPILER}")
	find_program(named_compiler "${CMAKE_CXX_COMPILER}" NO_CACHE)
	if(NOT named_compiler)
		if(CMAKE_CXX_COMPILER MATCHES "^(.+-linux-gnu[a-z]*)-g\\+\\+$")
			set(package "g++-${CMAKE_MATCH_1}")
		elseif(CMAKE_CXX_COMPILER MATCHES "^clang")
			set(package clang)
		endif()
		message(FATAL_ERROR "${CMAKE_CXX_COMPILER} is not installed: install the package that "
			"brings it, on Debian ${package}")
	endif()
endif()
