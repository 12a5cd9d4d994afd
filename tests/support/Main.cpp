#include "platform/log/Log.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests read log lines through LogCapture; the console stays quiet.
    ih::Log::Configure({false, true});
    return RUN_ALL_TESTS();
}
