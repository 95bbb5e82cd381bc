// A program that crashes, to show that a crash under Wine fails its test:
// with Wine's crash debugger left on, it would end with 0.
int main() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
}
