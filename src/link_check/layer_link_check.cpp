// A program that does nothing: it is linked with every object file of one
// floor of the module's code and with the floors below it only, so that code
// referring to a floor above its own fails the build.
int main() { return 0; }
