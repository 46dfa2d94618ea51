// Stands in for `true`: an archiver that does nothing.

int main() { return 0; }
