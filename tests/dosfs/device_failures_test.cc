#include <sys/mount.h>

#include <cerrno>
#include <functional>

#include "errors/error_number.h"
#include "support/fault_injecting_file_system.h"
#include "temporary_drive.h"

namespace kelvaro::dosfs {
namespace {

using testing::FaultInjectingFileSystem;
using testing::FileOperation;

// The run-time error number an operation raised, or 0.
int Raised(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& error) {
    return error.number();
  }
  return 0;
}

class DeviceFailuresTest : public TemporaryDrive {
 protected:
  void SetUp() override {
    TemporaryDrive::SetUp();
    Touch("DIR/OLD.ARC");
    faulty_ = std::make_unique<FaultInjectingFileSystem>(*files_);
    services_ = std::make_unique<DosFileServices>(*faulty_);
  }

  std::unique_ptr<FaultInjectingFileSystem> faulty_;
  std::unique_ptr<DosFileServices> services_;
};

TEST_F(DeviceFailuresTest, EachFailureRaisesItsNumberFromInsideTheCall) {
  struct Case {
    FileOperation operation;
    int error;
    int number;
  };
  const Case cases[] = {
      {FileOperation::kListDirectory, EIO, kDeviceIoError},
      {FileOperation::kListDirectory, ENOMEDIUM, kDiskNotReady},
      // A remote or user-space mount that no longer answers.
      {FileOperation::kListDirectory, ENOTCONN, kDeviceIoError},
      {FileOperation::kListDirectory, ESTALE, kDeviceIoError},
      {FileOperation::kListDirectory, ETIMEDOUT, kDeviceIoError},
      {FileOperation::kListDirectory, EOVERFLOW, kDeviceIoError},
      {FileOperation::kGetAttribute, ENOTCONN, kDeviceIoError},
      {FileOperation::kReadStamp, ESTALE, kDeviceIoError},
      // A directory that is there but may not be read is refused as a
      // change of directory into it is.
      {FileOperation::kListDirectory, EACCES, kPathFileAccessError},
      {FileOperation::kListDirectory, EPERM, kPathFileAccessError},
      // Whatever else keeps a directory from being read is no empty
      // directory either.
      {FileOperation::kListDirectory, EMFILE, kDeviceIoError},
      {FileOperation::kGetAttribute, EBADMSG, kDeviceIoError},
      {FileOperation::kGetAttribute, ENXIO, kDeviceUnavailable},
      {FileOperation::kReadStamp, EMEDIUMTYPE, kDiskMediaError},
      {FileOperation::kWriteStamp, EROFS, kPermissionDenied},
      {FileOperation::kSetAttribute, EROFS, kPermissionDenied},
      {FileOperation::kSetAttribute, ENODEV, kDeviceUnavailable},
  };
  for (const Case& c : cases) {
    FaultInjectingFileSystem faulty(*files_);
    faulty.Fail(c.operation, "DIR", c.error);
    DosFileServices dos(faulty);
    std::int16_t a = 5, b = 5, c2 = 5;
    const int number = Raised([&] {
      switch (c.operation) {
        case FileOperation::kListDirectory:
          dos.FindFirstEntry(Z("C:\\DIR\\*.*"), 16, a);
          break;
        case FileOperation::kGetAttribute:
          dos.GetFileAttribute(Z("C:\\DIR\\OLD.ARC"), a);
          break;
        case FileOperation::kReadStamp:
          dos.GetFileDate(Z("C:\\DIR\\OLD.ARC"), a, b, c2);
          break;
        case FileOperation::kWriteStamp:
          dos.SetFileDateTime(Z("C:\\DIR\\OLD.ARC"), a, 1, 1990, 0, 0, 0);
          break;
        default:
          dos.SetFileAttribute(Z("C:\\DIR\\OLD.ARC"), 32);
          break;
      }
    });
    EXPECT_EQ(number, c.number) << c.error;
    // A raised failure writes nothing into the caller's variables.
    EXPECT_EQ(a, 5) << c.error;
    // Only a write-protected medium has the disk reset first.
    EXPECT_EQ(faulty.flushes(), c.error == EROFS ? 1 : 0) << c.error;
  }
}

TEST_F(DeviceFailuresTest, OrdinaryRefusalsAreResultsNotErrors) {
  faulty_->Fail(FileOperation::kReadStamp, "", EROFS);  // met by a read
  faulty_->Fail(FileOperation::kWriteStamp, "", EACCES);
  faulty_->Fail(FileOperation::kListDirectory, "GONE", ENOENT);
  std::int16_t month = 0, day = 0, year = 0, result = 0;
  EXPECT_EQ(Raised([&] {
              services_->GetFileDate(Z("C:\\DIR\\OLD.ARC"), month, day, year);
            }),
            0);
  EXPECT_EQ(month, -1);
  month = 1;
  EXPECT_EQ(Raised([&] {
              services_->SetFileDateTime(Z("C:\\DIR\\OLD.ARC"), month, 1, 1990,
                                         0, 0, 0);
            }),
            0);
  EXPECT_EQ(month, -1);
  // A directory that is not there has no entries.
  EXPECT_EQ(Raised([&] {
              services_->FindFirstEntry(Z("C:\\GONE\\*.*"), 16, result);
            }),
            0);
  EXPECT_EQ(result, 3);
}

// A real write-protected medium: a small memory file system mounted and
// then made read-only.
TEST_F(DeviceFailuresTest, ReadOnlyMountRaisesPermissionDeniedAfterAReset) {
  const std::filesystem::path mount_point = root_ / "RO";
  MakeDirectory("RO");
  if (mount("kelvaro-test", mount_point.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << errno << ")";
  }
  Touch("RO/OLD.ARC", "archive");
  const bool remounted = mount(nullptr, mount_point.c_str(), nullptr,
                               MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  if (remounted) {
    FaultInjectingFileSystem counting(*files_);
    DosFileServices dos(counting);
    const int before = OpenDescriptors();
    std::int16_t month = 6;
    EXPECT_EQ(Raised([&] {
                dos.SetFileDateTime(Z("C:\\RO\\OLD.ARC"), month, 30, 1989, 14,
                                    37, 52);
              }),
              kPermissionDenied);
    EXPECT_EQ(counting.flushes(), 1);
    files_->OutsideProgramRan();  // drops the directories kept open
    EXPECT_EQ(OpenDescriptors(), before);
    // Reading is no write: the stamp and the attribute still come.
    std::int16_t day = 0, year = 0, attribute = 0;
    dos.GetFileDate(Z("C:\\RO\\OLD.ARC"), month, day, year);
    EXPECT_NE(month, -1);
    dos.GetFileAttribute(Z("C:\\RO\\OLD.ARC"), attribute);
    EXPECT_EQ(attribute, 32);
  }
  umount2(mount_point.c_str(), MNT_DETACH);
  if (!remounted) GTEST_SKIP() << "cannot remount read-only here";
}

}  // namespace
}  // namespace kelvaro::dosfs
