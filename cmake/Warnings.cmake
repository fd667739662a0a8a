# Flags every target of ours gets.
add_library(lumora_flags INTERFACE)
target_compile_options(lumora_flags INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(WIN32)
  target_compile_definitions(lumora_flags INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN
                                                    NOMINMAX _WIN32_WINNT=0x0601)
  # GCC 12 for i686 folded a member function and a lambda with the same body
  # into one although they take their arguments differently (thiscall
  # against cdecl), which broke the crash path's configuration lookups.
  # Identical-code folding stays off for the whole Windows build.
  target_compile_options(lumora_flags INTERFACE $<$<CXX_COMPILER_ID:GNU>:-fno-ipa-icf>)
endif()
if(LUMORA_SANITIZE)
  target_compile_options(lumora_flags INTERFACE -fsanitize=address,undefined
                                                -fno-sanitize-recover=undefined
                                                -fno-omit-frame-pointer)
  target_link_options(lumora_flags INTERFACE -fsanitize=address,undefined)
endif()
