# Reads the dynamic symbol table of LIBRARY with NM and compares the defined
# symbols with the three exports.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${table}")
set(found "")
foreach(line IN LISTS lines)
  # "<address> <kind> <name>"; absolute symbols such as version nodes are not exports.
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.*)$")
    if(NOT CMAKE_MATCH_1 STREQUAL "A")
      list(APPEND found "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()
list(SORT found)
# Decorated names: the host binds exports 1 and 2 by these, so they are the contract.
set(expected
  "OSTERVAL_QANT2_INTERNAL_Tavorin"
  "_Z22Tavorin_ConvertToQZPBROSt3mapINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt6vectorISt5tupleIJS5_S5_S5_EESaIS8_EESt4lessIS5_ESaISt4pairIKS5_SA_EEERK11Tavo_ObjectR11Tavo_Result"
  "_Z62create_qzpbr21x_material_application_from_veri_parameters_listRK11Tavo_ResultRP22ZELMaterialApplication")
list(SORT expected)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " f "${found}")
  message(FATAL_ERROR "exported symbols differ from the three exports; found:\n  ${f}")
endif()
message(STATUS "exports: the three exports and nothing else")
