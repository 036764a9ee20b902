/* The first floor of the hook benchmark: a statically linked process that does nothing, the least
   any program costs to start and reap. */
int main(void) {
  return 0;
}
