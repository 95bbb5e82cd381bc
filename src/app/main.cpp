#include "app/pellion_app.h"

int main(int argc, char** argv) {
    pellion::CPellionApp app;
    return app.Run(argc, argv);
}
