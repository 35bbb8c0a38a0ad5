// main() of every test binary. Test discovery runs the binary with --gtest_list_tests and
// without the tests' environment, so the application object is made only after that check.

#include <QCoreApplication>
#ifdef ZENTOR_TEST_WIDGETS
#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Looked for before GoogleTest takes its own flags out of argv.
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            listing = true;
    }
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (!listing) {
#ifdef ZENTOR_TEST_WIDGETS
        app = std::make_unique<QApplication>(argc, argv);
#else
        app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    }
    return RUN_ALL_TESTS();
}
