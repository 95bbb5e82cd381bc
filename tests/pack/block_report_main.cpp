// A small Windows program that carries the configuration block as pellion
// does and prints what its own copy holds, by the --info report's code: a
// copy packed on Linux is read back by the program itself, under Wine.
#include <cstdio>

#include "app/copy_info.h"

int main() {
    return pellion::ShowCopyInfo({}, stdout);
}
