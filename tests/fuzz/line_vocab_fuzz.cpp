// line_vocab.json as LineVocabulary loads it, the loaded store preparing a
// text (the input again), and the store surviving a save and a reload.

#include <algorithm>
#include <cstdint>

#include "agent/service/line_vocabulary.h"
#include "common/json.h"
#include "common/paths.h"
#include "tests/support/fuzz_state.h"

using namespace orbitkeeper;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::use_private_state();
  const std::string text = fuzzing::input_text(data, size);
  // One input serves twice: as the stored vocabulary file and as the text each bucket prepares.
  write_text_file(line_vocab_path(), text);

  LineVocabulary vocab(line_vocab_path());
  // Buckets are key and hash pairs held in order, since they are also compared by index below.
  for (const auto& [bucket, hashes] : vocab.buckets) {
    PreparedText prepared = vocab.prepare(text, bucket);
    fuzzing::check(prepared.withheld >= 0, "a count of withheld lines is never negative");
    // Withheld lines add a marker line, so a thinned text may outgrow the input only by less than
    // the 120 characters allowed for it.
    fuzzing::check(prepared.withheld == 0 || prepared.text.size() < text.size() + 120,
                   "a thinned text is shorter than the text plus the marker line");
  }
  (void)vocab.prepare(text, "editor|");

  // Saving overwrites the fuzz input at the same path, so the reload reads only what save wrote.
  vocab.save();
  LineVocabulary reloaded(line_vocab_path());
  fuzzing::check(reloaded.epoch == vocab.epoch, "the epoch survives a save");
  fuzzing::check(reloaded.buckets.size() == vocab.buckets.size(), "every bucket survives a save");
  // Compared position by position, so a save that kept the buckets but reordered them fails.
  for (size_t i = 0; i < vocab.buckets.size(); ++i) {
    fuzzing::check(reloaded.buckets[i] == vocab.buckets[i], "buckets keep their order and hashes");
  }
  return 0;
}
