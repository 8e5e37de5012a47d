// Captures an X window (or the root) into a binary PPM file, at once: the display tests grab a
// playing movie several times a second, which ImageMagick's import cannot do on a busy machine.
//
//     qz_x_capture <window id, decimal or 0x hex, or "root"> <file.ppm>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <window id|root> <file.ppm>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: no display\n", argv[0]);
        return 1;
    }
    const std::string which = argv[1];
    const Window window = which == "root" ? DefaultRootWindow(display)
                                          : static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "%s: no window %s\n", argv[0], argv[1]);
        return 1;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image) {
        std::fprintf(stderr, "%s: the window could not be read\n", argv[0]);
        return 1;
    }
    const std::string partial = std::string(argv[2]) + ".part";
    std::FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) {
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", image->width, image->height);
    std::vector<unsigned char> row(static_cast<size_t>(image->width) * 3);
    // A 32-bit picture in the usual masks is read straight from its bytes; XGetPixel for each
    // pixel takes seconds for a window on a busy machine.
    const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                        image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                        image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            unsigned long pixel;
            if (direct) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(image->data) +
                                    static_cast<size_t>(y) * image->bytes_per_line + x * 4;
                pixel = bytes[0] | bytes[1] << 8 | static_cast<unsigned long>(bytes[2]) << 16;
            } else {
                pixel = XGetPixel(image, x, y);
            }
            unsigned char* rgb = &row[static_cast<size_t>(x) * 3];
            rgb[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            rgb[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            rgb[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
        std::fwrite(row.data(), 1, row.size(), out);
    }
    const bool written = std::fclose(out) == 0;
    XDestroyImage(image);
    XCloseDisplay(display);
    return written && std::rename(partial.c_str(), argv[2]) == 0 ? 0 : 1;
}
