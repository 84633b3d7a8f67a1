#pragma once
// A folder's regular files and folders copied under another, through open
// descriptors and without following a link on either side: the bridge
// copies the run's workspace and configuration onto the sandbox's
// size-capped filesystems before the agent starts, and back out through a
// descriptor the agent never holds once it has ended. Links, devices,
// sockets and pipes the agent made are left behind.
namespace kelvanor {

// Copies what `from` holds into `to` (an empty folder); false at the first
// entry that could not be read or written.
bool copy_folder(int from, int to);

} // namespace kelvanor
