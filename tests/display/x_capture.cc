// Captures an X window (or the root) into a binary PPM file, at once: the display tests grab a
// playing movie several times a second, which ImageMagick's import cannot do on a busy machine.
//
//     qz_x_capture <window id, decimal or 0x hex, or "root"> <file.ppm>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const unsigned char rgb[3] = {
                static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                static_cast<unsigned char>(pixel & image->blue_mask)};
            std::fwrite(rgb, 1, 3, out);
        }
    }
    const bool written = std::fclose(out) == 0;
    XDestroyImage(image);
    XCloseDisplay(display);
    return written && std::rename(partial.c_str(), argv[2]) == 0 ? 0 : 1;
}
