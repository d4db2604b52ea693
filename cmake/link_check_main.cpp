// Never run: the program exists so that the linker resolves every symbol of one layer from that
// layer and the layers below it (cmake/layers.cmake).
int main() {
  return 0;
}
