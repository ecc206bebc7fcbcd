// vorlan-host: the stand-in host application.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::puts("usage: vorlan-host demo --out DIR");
  return 2;
}
