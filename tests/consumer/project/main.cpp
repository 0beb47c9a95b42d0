#include <Tavorin.h>

#include <cstdio>

int main() {
  std::printf("marker %d\n", OSTERVAL_QANT2_INTERNAL_Tavorin());
  return OSTERVAL_QANT2_INTERNAL_Tavorin() == 1 ? 0 : 1;
}
