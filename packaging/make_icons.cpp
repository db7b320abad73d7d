// Writes the application icon as PNG files for the freedesktop icon theme:
//   make-icons OUT_DIR  ->  OUT_DIR/hicolor/NxN/apps/com.zaro-radiva.pro.png
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <string>

#include "shell/window_icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-icons OUT_DIR\n");
    return 2;
  }
  for (int size : {16, 24, 32, 48, 64, 72, 96, 128, 256}) {
    auto pixels = zaro::renderWindowIcon(size);
    std::string dir = std::string(argv[1]) + "/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
    // Folders that already exist count as success, so the tool can be run again over the same
    // OUT_DIR.
    g_mkdir_with_parents(dir.c_str(), 0755);
    std::string file = dir + "/com.zaro-radiva.pro.png";
    // The pixbuf borrows the buffer: no destroy function is passed, so pixels must outlive pb.
    // Rows are packed without padding, hence a row stride of size * 4.
    GdkPixbuf* pb = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4,
                                             nullptr, nullptr);
    GError* error = nullptr;
    // The first failed save ends the run with 1, leaving the smaller sizes already written in
    // place.
    if (!gdk_pixbuf_save(pb, file.c_str(), "png", &error, nullptr)) {
      std::fprintf(stderr, "make-icons: %s: %s\n", file.c_str(), error->message);
      g_error_free(error);
      g_object_unref(pb);
      return 1;
    }
    g_object_unref(pb);
  }
  return 0;
}
