// The contract between the application and the host program: the one channel
// they meet on, and the names of its requests and events, spelled here once
// for both ends. A name must never change: the other end matches it exactly.
#pragma once

#include <cerrno>

namespace platform_channel {

inline constexpr char kName[] = "kestrovane/platform";

// Requests from the application, in the order the host's dispatcher tests them.
inline constexpr char kDeviceName[] = "deviceName";
inline constexpr char kAppSupportPath[] = "appSupportPath";
inline constexpr char kAppVersion[] = "appVersion";
inline constexpr char kLaunchAtStartupEnabled[] = "launchAtStartupEnabled";
inline constexpr char kSetLaunchAtStartup[] = "setLaunchAtStartup";
inline constexpr char kUpdateDesktopShell[] = "updateDesktopShell";
inline constexpr char kPickFiles[] = "pickFiles";
inline constexpr char kPickFolder[] = "pickFolder";
inline constexpr char kRestorePickedFiles[] = "restorePickedFiles";
inline constexpr char kReleasePickedFiles[] = "releasePickedFiles";
inline constexpr char kEnableMulticast[] = "enableMulticast";
inline constexpr char kClearNotification[] = "clearNotification";
inline constexpr char kPrepareReceiveLocation[] = "prepareReceiveLocation";
inline constexpr char kReceiveFolderPath[] = "receiveFolderPath";
inline constexpr char kOpenReceiveFolder[] = "openReceiveFolder";
inline constexpr char kSetReceiveFolderName[] = "setReceiveFolderName";
inline constexpr char kTemporaryReceivePath[] = "temporaryReceivePath";
inline constexpr char kPublishReceivedFile[] = "publishReceivedFile";
inline constexpr char kPublishReceivedDirectory[] = "publishReceivedDirectory";
inline constexpr char kWriteClipboardText[] = "writeClipboardText";
inline constexpr char kOpenExternalUrl[] = "openExternalUrl";
inline constexpr char kReceivedFileExists[] = "receivedFileExists";
inline constexpr char kOpenReceivedFile[] = "openReceivedFile";
inline constexpr char kRevealReceivedFile[] = "revealReceivedFile";
inline constexpr char kReceivedFilePreview[] = "receivedFilePreview";
inline constexpr char kLocateReceivedFiles[] = "locateReceivedFiles";
inline constexpr char kRequestNotificationPermission[] = "requestNotificationPermission";
inline constexpr char kSetBackgroundMode[] = "setBackgroundMode";
inline constexpr char kShowNotification[] = "showNotification";
inline constexpr char kCryptoCreateIdentity[] = "cryptoCreateIdentity";
inline constexpr char kCryptoDeriveSharedKey[] = "cryptoDeriveSharedKey";
inline constexpr char kCryptoEncrypt[] = "cryptoEncrypt";
inline constexpr char kCryptoDecrypt[] = "cryptoDecrypt";
// Sent by the application, served by no host of this edition.
inline constexpr char kStageCapturedPhoto[] = "stageCapturedPhoto";

// The details of a "publish_error" that the disk caused (otherwise null),
// and the errno values that name each.
inline constexpr char kNoSpaceDetails[] = "noSpace";
inline constexpr char kNotWritableDetails[] = "notWritable";
inline const char* storageDetailsOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kNoSpaceDetails;
    case EACCES:
    case EPERM:
    case EROFS:
      return kNotWritableDetails;
    default:
      return nullptr;
  }
}

// Events from the host: calls that expect no answer.
inline constexpr char kFilesDropped[] = "filesDropped";
inline constexpr char kSharedEntries[] = "sharedEntries";
inline constexpr char kDragActiveChanged[] = "dragActiveChanged";
inline constexpr char kDiscoveryRecoveryRequested[] = "discoveryRecoveryRequested";
inline constexpr char kAutomaticScreenshotDetected[] = "automaticScreenshotDetected";

}  // namespace platform_channel
