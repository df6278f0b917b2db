#include "platform/posix_os.h"

#include <gtest/gtest.h>

#include "fake/fake_platform.h"

namespace zarvon::platform {
namespace {

TEST(XdgFolder, VariableThenHomeThenNothing) {
    struct Case {
        std::map<std::string, std::string> env;
        std::optional<std::filesystem::path> expected;
    };
    const std::vector<Case> cases{
        {{{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf"},
        {{{"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config"},
        // A relative value is not a base directory: it is passed over.
        {{{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}}, "/home/u/.config"},
        {{{"XDG_CONFIG_HOME", "conf"}, {"HOME", "home"}}, std::nullopt},
        {{}, std::nullopt},
        {{{"HOME", ""}}, std::nullopt},
    };
    for (const auto& c : cases) {
        testing::FakeOs os;
        os.env = c.env;
        EXPECT_EQ(xdg_folder(os, "XDG_CONFIG_HOME", ".config"), c.expected);
    }
}

TEST(KernelRelease, ThreeNumbers) {
    struct Case {
        const char* release;
        unsigned major, minor, patch;
    };
    const std::vector<Case> cases{
        {"6.1.0-28-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"6.8", 6, 8, 0},
        {"4.19.0", 4, 19, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"6.x.3", 6, 0, 0},
        {"99999999999.1.2", 0, 1, 2},  // an overflowing part counts as 0
    };
    for (const auto& c : cases) {
        const auto v = parse_kernel_release("Linux", c.release);
        EXPECT_EQ(v.system_name, "Linux");
        EXPECT_EQ(v.major, c.major) << c.release;
        EXPECT_EQ(v.minor, c.minor) << c.release;
        EXPECT_EQ(v.patch, c.patch) << c.release;
    }
}

TEST(PosixOs, RealServices) {
    PosixOs os;
    const auto exe = os.executable_path();
    ASSERT_TRUE(exe);
    EXPECT_EQ(exe->filename(), "posix_os_test");
    ASSERT_TRUE(os.set_env("ZARVON_TEST_VARIABLE", "v\xc3\xa4"));
    EXPECT_EQ(os.get_env("ZARVON_TEST_VARIABLE"), "v\xc3\xa4");
    EXPECT_EQ(os.get_env("ZARVON_TEST_UNSET_VARIABLE"), std::nullopt);
    EXPECT_FALSE(os.set_env("BAD=NAME", "x")) << "a name with '=' is refused";
    EXPECT_EQ(os.os_version().system_name, "Linux");
    EXPECT_GT(os.os_version().major, 2u);

    testing::TempDir dir;
    const auto marker = dir.path() / "ran";
    ASSERT_TRUE(
        os.spawn_detached("/bin/sh", {"-c", "echo \"$0 $1\" > " + marker.string(), "a b", "c"}));
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
        ::usleep(10000);
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
    const auto missing = os.spawn_detached(dir.path() / "no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
}  // namespace zarvon::platform
