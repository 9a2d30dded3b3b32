# The story language's scanner and parser, generated at build time from
# lang/RavScanner.l and lang/RavGrammar.y with a private "ravyy" prefix, and
# the compile driver behind them.
find_package(BISON 3 REQUIRED)
find_package(FLEX REQUIRED)

set(_lang_gen ${CMAKE_CURRENT_BINARY_DIR}/lang)
file(MAKE_DIRECTORY ${_lang_gen})

# %expect 2 / %expect-rr 0 in the grammar make any new conflict a build error.
# (-Wno-other: bison notes that %expect-rr only counts for GLR parsers; for
# this parser any reduce/reduce conflict is an error anyway.)
bison_target(RavGrammar ${CMAKE_CURRENT_SOURCE_DIR}/lang/RavGrammar.y ${_lang_gen}/RavGrammar.cpp
             DEFINES_FILE ${_lang_gen}/RavGrammar.hpp
             COMPILE_FLAGS "-Wall -Wno-other -Werror")
# The scanner's header declares the generated reader's buffers; only the
# scanner tests include it, to see that a long literal leaves the buffer at
# its first size (the library's code is the same with or without it).
flex_target(RavScanner ${CMAKE_CURRENT_SOURCE_DIR}/lang/RavScanner.l ${_lang_gen}/RavScanner.cpp
            DEFINES_FILE ${_lang_gen}/RavScanner.hpp)
add_flex_bison_dependency(RavScanner RavGrammar)

file(GLOB _lang_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/lang/*.cpp)
target_sources(ravelo_core PRIVATE ${BISON_RavGrammar_OUTPUTS} ${FLEX_RavScanner_OUTPUTS} ${_lang_sources})
# Public for the language tests, which scan and parse directly.
target_include_directories(ravelo_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/lang ${_lang_gen})
