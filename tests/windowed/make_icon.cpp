// Writes the game's icon as a PNG: pursuit_icon FILE [SIZE]. The icon under assets/ was
// made with it.
#include <cstdlib>
#include <iostream>
#include <string>

#include "assets/Sprites.h"
#include "platform/render.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: pursuit_icon FILE [SIZE]\n";
        return 2;
    }
    int size = argc > 2 ? std::atoi(argv[2]) : 256;
    if (size < 16 || size > 1024) {
        std::cerr << "SIZE must be 16 to 1024\n";
        return 2;
    }
    std::string error;
    if (!engine::writePng(argv[1], size, size, engine::unpremultiplied(game::assets::appIcon(size)),
                          error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}
