#include "tapplication.h"

#include "Unit1.h"

int main(int argc, char *argv[])
{
    Platform::TApplication application(argc, argv);
    auto Form1 = std::make_unique<TForm1>();
    application.setMainForm(std::move(Form1));
    return application.run();
}
