/*
 * Lists the display controllers found in sysfs and writes one "|" line for each. The sysfs folder
 * decides which devices appear; lspci only supplies names, joined by PCI address, so its absence
 * costs readable names but no lines. Ids, memory and driver version come from the device's own
 * attribute files. An attribute that can't be read leaves its field or path part empty instead of
 * dropping the device.
 */
#include "platform/linux/pci_video.hpp"

#include "core/plain_text.hpp"
#include "platform/linux/probe_fields.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vector>

namespace kelvanor {
using namespace linux_probe;
namespace fs = std::filesystem;

namespace {

struct PciNames {
    std::string vendor;
    std::string device;
};

std::map<std::string, PciNames> lspci_names(const ProbeEnv& env) {
    std::map<std::string, PciNames> names;
    auto text = run_probe_command(env, "lspci", {"-Dvmm"});
    if (!text)
        return names;
    std::string slot;
    PciNames current;
    // Stores the record collected so far under its slot and starts afresh. A record without a Slot
    // line is discarded, since nothing could look it up.
    auto flush = [&] {
        if (!slot.empty())
            names[slot] = current;
        slot.clear();
        current = {};
    };
    for (auto line : split_text_lines(*text)) {
        if (trim_white_space(line).empty()) {
            flush();
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        auto key = line.substr(0, colon);
        auto value = field_text(line.substr(colon + 1));
        if (key == "Slot")
            slot = value;
        else if (key == "Vendor")
            current.vendor = value;
        else if (key == "Device")
            current.device = value;
    }
    // The last record may end with the text instead of a blank line.
    flush();
    return names;
}

std::string_view short_vendor(std::string_view vendor_id) {
    if (vendor_id == "10de")
        return "NVIDIA";
    if (vendor_id == "1002" || vendor_id == "1022")
        return "AMD";
    if (vendor_id == "8086")
        return "Intel";
    if (vendor_id == "106b")
        return "Apple";
    return {};
}

// "0x10de\n" -> "10de"
std::string hex_attribute(const ProbeEnv& env, const std::string& dir, std::string_view name) {
    auto text = read_probe_file(env, dir + "/" + std::string(name), 4096);
    if (!text)
        return {};
    std::string_view v = trim_white_space(*text);
    if (v.substr(0, 2) == "0x")
        v.remove_prefix(2);
    std::string out(v);
    // Lower case lets the ids match the literals in short_vendor; upper() reverses it for the
    // device path.
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The marketing name lspci keeps in the last brackets of a device text:
// "GA106 [GeForce RTX 3060]" -> "GeForce RTX 3060".
std::string_view bracketed(std::string_view device) {
    auto close = device.rfind(']');
    // Searching backwards from the closing bracket finds its nearest opening one, so earlier
    // bracket pairs are ignored. The check below also rejects "[]", where close is open + 1.
    auto open = device.rfind('[', close);
    if (close == std::string_view::npos || open == std::string_view::npos || close <= open + 1)
        return {};
    return device.substr(open + 1, close - open - 1);
}

} // namespace

std::optional<std::string> video_controller_lines(const ProbeEnv& env) {
    std::vector<std::string> slots;
    std::error_code ec;
    // With the error_code overloads a missing folder ends the loop at once instead of throwing,
    // and the function then returns nothing.
    for (fs::directory_iterator it(env.root / "sys/bus/pci/devices", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string slot = it->path().filename().string();
        // The class reads like "0x030000"; without its prefix, the first two digits are the base
        // class. An unreadable class gives an empty string and is passed over.
        if (hex_attribute(env, "sys/bus/pci/devices/" + slot, "class").substr(0, 2) == "03")
            slots.push_back(slot);
    }
    if (slots.empty())
        return std::nullopt;
    // Directory iteration has no defined order, so sorting keeps the output stable.
    std::sort(slots.begin(), slots.end());
    auto names = lspci_names(env);

    std::string lines;
    for (const auto& slot : slots) {
        const std::string dir = "sys/bus/pci/devices/" + slot;
        const std::string vendor_id = hex_attribute(env, dir, "vendor");
        const std::string device_id = hex_attribute(env, dir, "device");
        std::string vendor(short_vendor(vendor_id));
        std::string name;
        // The keys match the sysfs folder names because -D makes lspci print the domain too, as in
        // "0000:03:00.0".
        auto named = names.find(slot);
        if (named != names.end()) {
            std::string_view marketing = bracketed(named->second.device);
            // The short vendor name is preferred to lspci's long one: "AMD" with "Navi 31 [Radeon
            // RX 7900 XT/7900 XTX]" gives "AMD Radeon RX 7900 XT/7900 XTX".
            std::string maker = vendor.empty() ? named->second.vendor : vendor;
            name = marketing.empty() ? named->second.device : std::string(marketing);
            if (!maker.empty())
                name = maker + " " + name;
            if (vendor.empty())
                vendor = named->second.vendor;
        }
        // Without a name from lspci the ids stand in, as in "Intel [8086:4680]".
        if (trim_white_space(name).empty())
            name = (vendor.empty() ? std::string("PCI") : vendor) + " [" + vendor_id + ":" +
                   device_id + "]";

        std::string memory;
        if (auto vram = read_probe_file(env, dir + "/mem_info_vram_total", 4096))
            if (auto bytes = parse_u64(trim_white_space(*vram)))
                memory = std::to_string(*bytes);

        std::string driver_version;
        fs::path driver_link = env.root / dir / "driver";
        // Only the link's last component matters: a target ending in "drivers/amdgpu" leads to
        // sys/module/amdgpu/version. A device with no bound driver has no link and keeps an empty
        // version.
        auto target = fs::read_symlink(driver_link, ec);
        if (!ec) {
            auto version =
                read_probe_file(env, "sys/module/" + target.filename().string() + "/version", 4096);
            if (version)
                driver_version = field_text(*version);
        }

        std::string device_path = "PCI\\VEN_" + upper(vendor_id) + "&DEV_" + upper(device_id);
        const std::string sub_vendor = hex_attribute(env, dir, "subsystem_vendor");
        const std::string sub_device = hex_attribute(env, dir, "subsystem_device");
        // The subsystem device comes before its vendor: 0x8872 and 0x1043 give "SUBSYS_88721043".
        // Both are needed, or the part is left out.
        if (!sub_vendor.empty() && !sub_device.empty())
            device_path += "&SUBSYS_" + upper(sub_device + sub_vendor);
        const std::string revision = hex_attribute(env, dir, "revision");
        if (!revision.empty())
            device_path += "&REV_" + upper(revision);

        if (!lines.empty())
            lines += '\n';
        lines += join_fields({field_text(name), memory, driver_version, "", field_text(device_path),
                              field_text(vendor)});
    }
    return lines;
}

} // namespace kelvanor
