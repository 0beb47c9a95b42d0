# The three exports as GCC and Clang decorate them (Itanium ABI; mingw-w64
# decorates the same way). The host binds exports 1 and 2 by these names, so
# they are the contract.
set(expected
  "OSTERVAL_QANT2_INTERNAL_Tavorin"
  "_Z22Tavorin_ConvertToQZPBROSt3mapINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEESt6vectorISt5tupleIJS5_S5_S5_EESaIS8_EESt4lessIS5_ESaISt4pairIKS5_SA_EEERK11Tavo_ObjectR11Tavo_Result"
  "_Z62create_qzpbr21x_material_application_from_veri_parameters_listRK11Tavo_ResultRP22ZELMaterialApplication")
