# The kernel language's scanner and grammar, generated at build time and
# compiled into helvin_image.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(GSL_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated/image/compiler/language)
file(MAKE_DIRECTORY ${GSL_GENERATED_DIR})
BISON_TARGET(gsl_grammar ${CMAKE_CURRENT_LIST_DIR}/grammar.y ${GSL_GENERATED_DIR}/gsl_grammar.cpp
             DEFINES_FILE ${GSL_GENERATED_DIR}/gsl_grammar.hpp
             COMPILE_FLAGS "-Wall -Werror")
FLEX_TARGET(gsl_scanner ${CMAKE_CURRENT_LIST_DIR}/scanner.l ${GSL_GENERATED_DIR}/gsl_scanner.cpp)
ADD_FLEX_BISON_DEPENDENCY(gsl_scanner gsl_grammar)

target_sources(helvin_image PRIVATE ${BISON_gsl_grammar_OUTPUTS} ${FLEX_gsl_scanner_OUTPUTS})
# Public, so that the tests can name the token kinds.
target_include_directories(helvin_image PUBLIC ${GSL_GENERATED_DIR})
