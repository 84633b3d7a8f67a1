/*
 * Puts the prompt together by plain appending: the head with the seed's decimal digits in its
 * middle, the benchmark text straight after the head's last title, then each further text under
 * its own title. Nothing is trimmed, escaped or reformatted, so the embedded texts arrive
 * unchanged and the result depends on the seed alone.
 */
#include "tolvenar/tolvenar_candidate_prompt.hpp"

#include "tolvenar/tolvenar_assets.hpp"

#include <string_view>

namespace kelvanor {

namespace {

// The head is cut where the seed goes. This half ends in a blank and the next starts with a full
// stop, so 17011 reads "seed entier 17011. Le joueur"; both edges matter.
constexpr std::string_view kHeadBeforeSeed =
    "Tu es le worker local d'un test exploratoire Kelvanor Tolvenar.\n"
    "\n"
    "MISSION PUBLIQUE\n"
    "Construis Vodavo Dizu v1 depuis le starter fourni. Le plateau est une grille 9 x 9 "
    "deterministe issue du seed entier ";

// Adjacent literals join without a separator, so a sentence wrapped in the source needs its blank
// at the end of the piece, and only a written \n starts a new line. The last line is the title of
// the benchmark text, which therefore does not go through section.
constexpr std::string_view kHeadAfterSeed =
    ". Le joueur doit relier trois sources a leurs recepteurs de meme couleur. Les chemins ne "
    "traversent ni obstacle ni autre chemin. Nouvelle partie et Reinitialiser doivent "
    "fonctionner. Clavier, souris et tactile doivent rester jouables hors ligne.\n"
    "\n"
    "CONTRAT DE SORTIE STRICT\n"
    "- Reponds uniquement avec l'objet JSON impose par le schema Ollama.\n"
    "- Fournis exactement index_html, styles_css et game_js, sans Markdown.\n"
    "- index_html conserve data-tolvenar=\"vodavo-dizu-v1\", utilise data-status=\"candidate\", "
    "expose data-state=\"playing\" et contient les IDs gameRoot, vodavoDizuBoard, newGameBtn, "
    "resetBtn et gameStatus.\n"
    "- index_html charge uniquement styles.css et game.js.\n"
    "- game_js definit globalThis.__VODAVO_DIZU_CANDIDATE__ avec benchmark=\"vodavo-dizu-v1\" et "
    "implementation_started=true.\n"
    "- game_js implemente globalThis.__VODAVO_DIZU_VISIBLE_API__ avec exactement newGame, "
    "snapshot, applyPath et reset, ainsi que le snapshot vodavo-dizu-visible-snapshot.v1.\n"
    "- Aucun URL, import, fetch, WebSocket, iframe, formulaire, ressource externe ou telemetrie.\n"
    "- Aucun contenu cache, depot, credential ou test prive n'est disponible.\n"
    "- Apres consentement explicite, Tolvenar gelera ces trois fichiers puis les executera dans "
    "Chromium headless isole par Bubblewrap, sans reseau.\n"
    "- Le controle visible utilise trois seeds publiques et trois viewports. Un second processus "
    "utilise ensuite des seeds holdout absentes de ce prompt. Ces seeds deviennent des entrees "
    "runtime apres le gel du code, sans monter le vault et sans renvoyer les observations "
    "privees.\n"
    "- Les familles de checks restent publiques dans le code source et le vault local n'est pas "
    "chiffre contre un autre processus du meme utilisateur. Le run ne produit donc ni score "
    "scientifique, ni vainqueur.\n"
    "\n"
    "SPECIFICATION PUBLIQUE\n";

// The first newline ends no line when the previous text already closes with one, so two empty
// lines then precede the title.
void section(std::string& prompt, std::string_view title, std::string_view text) {
    prompt.append("\n\n").append(title).append("\n").append(text);
}

} // namespace

std::string build_candidate_prompt(std::uint64_t public_seed) {
    std::string prompt;
    prompt.append(kHeadBeforeSeed).append(std::to_string(public_seed)).append(kHeadAfterSeed);
    prompt.append(kTolvenarBenchmarkText);
    section(prompt, "CONTRAT DE GAMEPLAY VISIBLE PUBLIC", kVisibleGameplayContractText);
    // The starter files follow the order of kStarterFiles, so reordering that array changes the
    // prompt.
    for (const auto& file : kStarterFiles)
        section(prompt, "STARTER " + std::string(file.name), file.text);
    prompt.append("\n");
    return prompt;
}

} // namespace kelvanor
