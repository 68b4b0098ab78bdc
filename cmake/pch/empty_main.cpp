// Compiles the shared precompiled header of the tests; holds no code.
int main() { return 0; }
