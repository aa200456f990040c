# libFuzzer targets of the store (KESTROVA_FUZZ builds only, with clang).
# The value rules and the reader are compiled in with the fuzzer's own
# instrumentation rather than linked from kv_store.
if(KESTROVA_FUZZ)
  set(_kv_fuzz_flags -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_executable(fuzz_jsvalue
    ${CMAKE_CURRENT_LIST_DIR}/jsvalue_fuzz.cc
    ${CMAKE_CURRENT_LIST_DIR}/jsvalue.cc
    ${CMAKE_CURRENT_LIST_DIR}/json_reader.cc)
  target_compile_options(fuzz_jsvalue PRIVATE ${_kv_fuzz_flags})
  target_link_options(fuzz_jsvalue PRIVATE ${_kv_fuzz_flags})
  # At the top of the build folder, where the fuzz suite looks for fuzz_*.
  set_target_properties(fuzz_jsvalue PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
