// make-sample-picture: writes the bundled sample scene, a 640 x 480 TARGA
// file with smooth shading everywhere, so that the quantiser has work to do.
//
//   make-sample-picture FILE
#include <cstdint>
#include <cstdio>
#include <vector>

#include "support/targa_writer.h"
#include "tools/sample_picture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-picture FILE\n");
    return 2;
  }
  if (!verix::writeFileBytes(argv[1], tools::samplePicture())) {
    std::fprintf(stderr, "make-sample-picture: can't write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
