// Linked into Windows programs that take file names: the C runtime expands * and ? in their
// arguments, as Windows programs are expected to.
int _dowildcard = -1;
