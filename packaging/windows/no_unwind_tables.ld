/* Added to the linker's own script for kzr.exe: the libraries' unwind tables
   (.eh_frame) are left out, about 16 kB that nothing reads, as kzr.exe has no
   unwinder (packaging/windows/lean_runtime.cpp). The start-up objects' own
   tables stay: they open and close the table list that the start-up code
   hands to an unwinder, should a DLL bring one, which then finds it valid. */
SECTIONS
{
  /DISCARD/ : { *(EXCLUDE_FILE(*crtbegin.o *crtend.o) .eh_frame*) }
}
INSERT BEFORE .text;
