// Leaks on purpose. The sanitizer build runs it to prove that LeakSanitizer is really on for
// the tests: a missing report means leaks elsewhere would pass unseen too.
#include <cstdlib>

void *volatile lastBlock = nullptr;

int main() {
    lastBlock = std::malloc(64);
    lastBlock = nullptr; // the only pointer to the block is gone
    return 0;
}
