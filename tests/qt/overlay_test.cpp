int RunOverlayTest(int, char**) { return 0; }
