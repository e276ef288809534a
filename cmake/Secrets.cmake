# The secrets that are built into the library. The defaults are public, so they are for development only:
# they are the hexadecimal form of texts that say so.
string(HEX "DEVELOPMENT-ONLY-PHRASE!" development_pass_phrase)
string(HEX "DEVELOPMENT ONLY: this key text is public. Never ship it at all." development_key_text)

set(DOR_PASS_PHRASE "${development_pass_phrase}" CACHE STRING
    "Pass phrase of protected strings, 48 hexadecimal digits. The default is for development only.")
set(DOR_AES_KEY_TEXT "${development_key_text}" CACHE STRING
    "Text that the AES key is built from, 128 hexadecimal digits. The default is for development only.")

function(dor_require_hex_digits name count)
    string(LENGTH "${${name}}" length)
    if(NOT length EQUAL count OR NOT "${${name}}" MATCHES "^[0-9A-Fa-f]+$")
        message(FATAL_ERROR "${name} must be ${count} hexadecimal digits.")
    endif()
endfunction()

dor_require_hex_digits(DOR_PASS_PHRASE 48)
dor_require_hex_digits(DOR_AES_KEY_TEXT 128)

# A header keeps them off the compiler's command lines, which end up in build logs.
set(DOR_GENERATED_INCLUDES "${PROJECT_BINARY_DIR}/generated")
file(CONFIGURE OUTPUT "${DOR_GENERATED_INCLUDES}/Secrets.h" @ONLY CONTENT [[
#pragma once

inline constexpr char PassPhraseDigits[] = "@DOR_PASS_PHRASE@";
inline constexpr char AesKeyDigits[] = "@DOR_AES_KEY_TEXT@";
]])
