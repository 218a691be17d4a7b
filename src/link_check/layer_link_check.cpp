// A program that does nothing: it is linked with every object file of one
// layer of the module's code and with the layers below it only, so that code
// referring to a layer above its own fails the build.
int main() { return 0; }
