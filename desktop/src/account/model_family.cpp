/*
 * Finds the French card texts for a model by searching its label and Ollama tag for family names.
 * model_family_profile walks kFamilies from the top and stops at the first hit, so the order of
 * the rows settles a text that matches several; kGeneralist answers when none matches. The
 * profiles are constants that last for the whole run, so callers may keep the returned reference.
 */
#include "account/model_family.hpp"

#include "core/unicode_text.hpp"

#include <array>
#include <string>

namespace kelvanor {

namespace {

struct FamilyRow {
    // Must be lower case, since they are searched in lower-cased text.
    std::array<std::string_view, 3> needles; // empty ones unused
    ModelFamilyProfile profile;
};

// Tested in this order: a tag holding both "qwen" and "coder" is a Qwen.
const std::array<FamilyRow, 5> kFamilies{{
    {{"qwen"},
     {"Qwen", "Bon compromis raisonnement court, technique et vitesse.",
      "Question simple, resume, code leger, comparaison locale.",
      "Les tailles 14B+ demandent plus de RAM/VRAM."}},
    {{"hermes"},
     {"Hermes", "Tres bon profil assistant, memoire, persona et workflows Obsidian.",
      "Hermes Agent, Sarvolen, notes projet, decisions.",
      "A tester apres un modele leger: ce n'est pas toujours le plus rapide."}},
    {{"mistral"},
     {"Mistral", "Bon modele generaliste, souvent agreable en francais.",
      "Redaction, resume, assistant quotidien.",
      "A comparer localement avec Qwen/Hermes sur les memes prompts."}},
    {{"llama"},
     {"Llama", "Famille tres repandue et bien supportee.",
      "Usage general, ecosysteme local, tests de compatibilite.",
      "La quantization et la taille comptent plus que le nom seul."}},
    {{"deepseek", "code", "coder"},
     {"Code / raisonnement", "Bon candidat pour scripts, debug et generation technique.",
      "Code court, explication, corrections simples.",
      "Peut etre moins adapte a la memoire personnelle ou au style."}},
}};

// Kept outside the table because it has no needle to match.
const ModelFamilyProfile kGeneralist{"Generaliste", "Modele a valider localement.",
                                     "Question simple, benchmark et comparaison.",
                                     "Qualite et vitesse a confirmer sur cette machine."};

} // namespace

const ModelFamilyProfile& model_family_profile(std::string_view label,
                                               std::string_view ollama_tag) {
    // The space keeps a needle from matching across the end of the label and the start of the tag.
    std::string text = std::string(label) + " " + std::string(ollama_tag);
    text = unicode_lower(text);
    // Unused needles are empty and have to be skipped: find("") succeeds at position 0, so the
    // first row would match every model.
    for (const auto& row : kFamilies)
        for (std::string_view needle : row.needles)
            if (!needle.empty() && text.find(needle) != std::string::npos)
                return row.profile;
    return kGeneralist;
}

} // namespace kelvanor
