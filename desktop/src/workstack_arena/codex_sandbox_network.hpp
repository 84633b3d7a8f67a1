#pragma once
// The agent's network of its own. bubblewrap gives the sandbox a network
// namespace with only `lo`, so nothing of the host's is reachable from it:
// not its loopback services (a local model server, the program's own
// bridge), not its abstract UNIX sockets (an X server, a session bus), not
// its /proc/net. pasta then joins that namespace and carries its outbound
// traffic as the host's own sockets, so the vendor's servers still answer.
// pasta would forward the host's bound ports both ways and map the gateway
// to the host by default; every one of those is turned off. The namespace
// gets an address of its own, so that every address of the host but
// loopback is an outside address it reaches as any machine of the network
// does.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Where the launcher finds the agent's compiled syscall filter, which it
// hands to bubblewrap alone: pasta and the agent never hold it.
inline constexpr int kAgentFilterDescriptor = 9;

// The gateway inside the sandbox. It also answers DNS where the host's
// resolver listens on loopback: pasta forwards what is sent to it on UDP
// port 53 to that resolver.
inline constexpr std::string_view kAgentGateway = "169.254.2.1";

// A resolv.conf is a few lines; a larger file is not one.
inline constexpr std::size_t kResolvConfBytes = 64 * 1024;

// The first "nameserver" of a resolv.conf when it is an IPv4 loopback
// address (127.0.0.0/8), in dotted form; nothing otherwise. The address
// reaches pasta as an argument, so only a well-formed one is taken.
std::optional<std::string> loopback_nameserver(std::string_view resolv_conf);

// The resolv.conf of a sandbox whose DNS is forwarded to the host's resolver.
std::string forwarded_resolv_conf();

// pasta's words after its program; the launcher adds the user it runs as
// and the PID of the namespace's process.
std::vector<std::string> pasta_arguments(const std::optional<std::string>& dns_host);

// The fixed script that starts bubblewrap held, connects its namespace
// with pasta and releases it. Its words: the run's own folder (the FIFOs
// go there), the count of pasta's words, pasta's words (its program
// first), then bubblewrap's (its program first). pasta runs as the user the
// launcher runs as: started as root it would otherwise change to nobody,
// who may not enter a namespace made by root. Both run under the caller's
// keeper, pasta included once it goes to the background, and pasta ends
// with the namespace it serves.
std::string_view agent_launcher_script();

} // namespace kelvanor
