#pragma once
// Every kind of run that starts outside programs for the user, as data: the
// root its run folders live under in the application-data folder, the
// prefix of its run ids, what it answers while another of its runs holds
// the slot, and the texts of its folder's failures. The start-up sweep
// reads its roots from here, so no kind's folders escape it.
#include "run_road/run_folder.hpp"

#include <array>
#include <string_view>

namespace kelvanor {

// When what a run killed part-way left under its kind's root goes: at the
// next program start, or already when the next run of the kind begins.
enum class LeftFolders { swept_at_start, swept_by_next_run };

struct RunKind {
    std::string_view name;
    std::string_view root_name;
    std::string_view id_prefix;
    std::string_view busy_text;
    RunFolderTexts folder_texts;
    RootParents root_parents = RootParents::make;
    // A kind whose caller adds the exception's own words to its text gets
    // the fault back once the folder is gone.
    RunFault fault = RunFault::becomes_text;
    LeftFolders left_folders = LeftFolders::swept_at_start;
};

inline constexpr RunKind kReferencePilotRun = {
    .name = "reference_pilot",
    .root_name = "tolvenar-reference-runs-v1",
    .id_prefix = "tvp-",
    .busy_text = "Un pilote Tolvenar est deja en cours.",
    .folder_texts =
        {
            .root_not_created = "Creation de la racine Tolvenar impossible: ",
            .root_unreadable = "Racine Tolvenar illisible: ",
            .root_untrusted = "La racine du runner Tolvenar n'est pas fiable.",
            .folder_not_fresh = "Le dossier du pilote Tolvenar doit etre neuf.",
            .folder_not_created = "Creation du pilote Tolvenar impossible: ",
            .fault = "Pilote Tolvenar impossible.",
            .not_removed = "Le workspace temporaire Tolvenar n'a pas pu etre supprime.",
        },
};

inline constexpr RunKind kCandidateRun = {
    .name = "ollama_candidate",
    .root_name = "tolvenar-ollama-candidate-runs-v1",
    .id_prefix = "tvo-",
    .busy_text = "Un candidat Ollama Tolvenar est deja en cours.",
    .folder_texts =
        {
            .root_not_created = "Creation de la racine Ollama impossible: ",
            .root_unreadable = "Racine du run Ollama illisible: ",
            .root_untrusted = "La racine du runner Ollama n'est pas fiable.",
            .folder_not_fresh = "Le dossier du run Ollama doit etre neuf.",
            .folder_not_created = "Creation du run Ollama impossible: ",
            .fault = "Candidat Ollama Tolvenar impossible.",
            .not_removed = "Le workspace temporaire du candidat Ollama n'a pas pu etre supprime.",
        },
};

// Its root and folder failures other than the removal end in a sealed
// receipt, not in these texts; the import's own faults are its caller's.
inline constexpr RunKind kGuidedImportRun = {
    .name = "guided_import",
    .root_name = "tolvenar-guided-stack-runs-v1",
    .id_prefix = "tvsr-",
    .busy_text = "Un import Tolvenar est deja en cours.",
    .folder_texts =
        {
            .root_not_created = "Creation du dossier prive Tolvenar impossible : ",
            .root_unreadable = "Dossier des runs guides Tolvenar illisible : ",
            .root_untrusted = "Dossier des runs guides Tolvenar non fiable.",
            .folder_not_fresh = "Le dossier du run guide Tolvenar existe deja.",
            .folder_not_created = "Creation du dossier du run guide Tolvenar impossible : ",
            .fault = "Le run guide Tolvenar a echoue.",
            .not_removed = "Le workspace temporaire du ring n'a pas pu etre supprime.",
        },
    .root_parents = RootParents::must_exist,
    .fault = RunFault::rethrown,
};

inline constexpr RunKind kCodexPilotRun = {
    .name = "codex_pilot",
    .root_name = "workstack-arena-codex-runs-v1",
    .id_prefix = "wsa-",
    .busy_text = "Un pilote Workstack Arena est deja en cours.",
    .folder_texts =
        {
            .root_not_created = "Creation de la racine Workstack Arena impossible: ",
            .root_unreadable = "Racine Workstack Arena illisible: ",
            .root_untrusted = "La racine Workstack Arena n'est pas fiable.",
            .folder_not_fresh = "Le workspace Workstack Arena doit etre neuf.",
            .folder_not_created = "Creation du workspace Workstack Arena impossible: ",
            .fault = "Pilote Workstack Arena interrompu.",
            .not_removed = "Le workspace Workstack Arena n'a pas pu etre supprime.",
        },
    .root_parents = RootParents::must_exist,
};

// The probes' roots carry the names of the single folders they once kept,
// so that what those left behind is swept with the rest. A run id cannot be
// taken by chance, so a taken one is as untrusted as the root.
inline constexpr RunKind kIsolationProbeRun = {
    .name = "isolation_probe",
    .root_name = "tolvenar-isolation-probe-v1",
    .id_prefix = "tvi-",
    .busy_text = "Un préflight d'isolation Tolvenar est déjà en cours.",
    .folder_texts =
        {
            .root_not_created = "Création du préflight impossible: ",
            .root_unreadable = "Dossier de préflight illisible: ",
            .root_untrusted = "Le dossier de préflight d'isolation n'est pas fiable.",
            .folder_not_fresh = "Le dossier de préflight d'isolation n'est pas fiable.",
            .folder_not_created = "Création du préflight impossible: ",
            .fault = "Préflight d'isolation interrompu.",
            .not_removed = "Le dossier de préflight d'isolation n'a pas pu être supprimé.",
        },
    .fault = RunFault::rethrown,
    .left_folders = LeftFolders::swept_by_next_run,
};

inline constexpr RunKind kRuntimeProbeRun = {
    .name = "runtime_probe",
    .root_name = "tolvenar-runtime-probe-v1",
    .id_prefix = "tvr-",
    .busy_text = "Un préflight Chromium est déjà en cours.",
    .folder_texts =
        {
            .root_not_created = "Création du préflight Chromium impossible: ",
            .root_unreadable = "Dossier du préflight Chromium illisible: ",
            .root_untrusted = "Le dossier du préflight Chromium n'est pas fiable.",
            .folder_not_fresh = "Le dossier du préflight Chromium n'est pas fiable.",
            .folder_not_created = "Création du préflight Chromium impossible: ",
            .fault = "Préflight Chromium interrompu.",
            .not_removed = "Le dossier du préflight Chromium n'a pas pu être supprimé.",
        },
    .fault = RunFault::rethrown,
    .left_folders = LeftFolders::swept_by_next_run,
};

inline constexpr std::array<const RunKind*, 6> kRunKinds = {
    &kReferencePilotRun, &kCandidateRun,      &kGuidedImportRun,
    &kCodexPilotRun,     &kIsolationProbeRun, &kRuntimeProbeRun,
};

// The root of every kind, for the sweep of what an earlier session left.
std::array<std::string_view, kRunKinds.size()> run_root_names();

} // namespace kelvanor
