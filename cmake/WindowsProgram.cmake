# Marlune.exe: one self-contained 64-bit program, no DLL beyond the system's.
enable_language(RC)
add_link_options(-static -static-libgcc -static-libstdc++)
