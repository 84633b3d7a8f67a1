#include "image/model_transfer_failure.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace kelvanor {
namespace {

struct FailureRow {
    std::string_view code;
    std::string_view message;
    bool discard_partial;
};

constexpr std::array kFailures{
    FailureRow{"target_appeared",
               "Un fichier final est apparu après le préflight ; aucun écrasement n'a été tenté.",
               false},
    FailureRow{"partial_size_invalid",
               "Le fichier partiel dépasse la taille officielle ; reprise refusée.", false},
    FailureRow{"state_unavailable", "L'état local du téléchargement n'est plus disponible.", false},
    FailureRow{"source_url_invalid", "La source épinglée du catalogue n'est pas une URL valide.",
               false},
    FailureRow{"source_untrusted",
               "La source du catalogue ne respecte plus la politique HTTPS approuvée.", false},
    FailureRow{"https_client_unavailable", "Le client HTTPS local ne peut pas être initialisé.",
               false},
    FailureRow{"source_unreachable",
               "La source officielle ne répond pas ; le fichier partiel reste disponible pour une "
               "reprise.",
               false},
    FailureRow{"source_http_status",
               "La source officielle a refusé le téléchargement ; aucun fichier final n'a été "
               "créé.",
               false},
    FailureRow{"resume_rejected",
               "La source officielle a refusé la reprise ; le fichier partiel reste intact.",
               false},
    FailureRow{"content_range_missing",
               "La source n'a pas confirmé la plage de reprise ; le partiel reste intact.", false},
    FailureRow{"content_range_invalid", "La source a retourné une plage de reprise invalide.",
               false},
    FailureRow{"content_range_mismatch",
               "La plage de reprise ne correspond pas au catalogue épinglé.", false},
    FailureRow{"declared_size_too_large",
               "La source annonce une taille supérieure au catalogue ; installation refusée.",
               true},
    FailureRow{"partial_open_failed", "Le fichier temporaire du modèle ne peut pas être ouvert.",
               false},
    FailureRow{"stream_interrupted",
               "Le flux a été interrompu ; le fichier partiel reste disponible pour une reprise.",
               false},
    FailureRow{"received_size_too_large",
               "Le flux dépasse la taille officielle ; le fichier temporaire a été rejeté.", true},
    FailureRow{"partial_write_failed",
               "L'écriture locale a échoué ; le fichier final n'a pas été créé.", false},
    FailureRow{"partial_flush_failed", "La finalisation du fichier temporaire a échoué.", false},
    FailureRow{"partial_sync_failed", "La synchronisation du fichier temporaire a échoué.", false},
    FailureRow{"received_size_incomplete",
               "Le téléchargement est incomplet ; le fichier partiel reste disponible pour une "
               "reprise.",
               false},
    FailureRow{"hash_worker_interrupted",
               "La vérification locale a été interrompue ; le fichier final n'a pas été créé.",
               false},
    FailureRow{"hash_read_failed", "Le fichier temporaire ne peut pas être relu pour vérification.",
               false},
    FailureRow{"sha256_mismatch",
               "Le SHA-256 ne correspond pas au catalogue ; le fichier temporaire a été supprimé.",
               true},
    FailureRow{"atomic_rename_failed",
               "Le modèle vérifié n'a pas pu être déplacé vers son nom final.", false},
};

// An unsigned 64-bit decimal with an optional leading "+", and nothing else.
std::optional<std::uint64_t> range_number(std::string_view text) {
    if (text.starts_with('+'))
        text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

TransferFailure transfer_failure(std::string_view code) {
    for (const FailureRow& row : kFailures) {
        if (row.code == code)
            return {std::string(row.code), std::string(row.message), row.discard_partial};
    }
    // Every caller names a code of the table; an unknown one still ends the
    // run, under its code.
    return {std::string(code), {}, false};
}

TransferFailure target_appeared_at_verification() {
    return {"target_appeared",
            "Un fichier final est apparu pendant la vérification ; aucun écrasement n'a été tenté.",
            false};
}

TransferResult<void> check_content_range(const std::optional<std::string>& content_range,
                                         std::uint64_t offset, std::uint64_t size) {
    if (!content_range || std::any_of(content_range->begin(), content_range->end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b != '\t' && (b < 0x20 || b > 0x7E);
        }))
        return fail_transfer("content_range_missing");
    const std::string_view value = *content_range;
    constexpr std::string_view unit = "bytes ";
    if (!value.starts_with(unit))
        return fail_transfer("content_range_invalid");
    const std::string_view rest = value.substr(unit.size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return fail_transfer("content_range_invalid");
    const std::string_view range = rest.substr(0, slash);
    const auto dash = range.find('-');
    if (dash == std::string_view::npos)
        return fail_transfer("content_range_mismatch");
    const auto start = range_number(range.substr(0, dash));
    const auto total = range_number(rest.substr(slash + 1));
    if (!start || !total || *start != offset || *total != size)
        return fail_transfer("content_range_mismatch");
    return {};
}

} // namespace kelvanor
