// A note and its references are tied by nothing but their label: the saved document writes a
// reference as [^label] and its note as [^label]: text, and a reader matches the two by that text.
// When an edit changes the text of one label in place (typing in it, deleting from it, typing over
// part of it), the other side follows, so that the note keeps its references:
// - a reference's label changed: the note it named takes the new label, unless another reference
//   still names the note by the old label, or a note already holds the new one (the reference then
//   names that note);
// - a note's own label changed: every reference with the old label takes the new one, unless
//   another note holds the old label, or one already holds the new label.
// Link labels (a reference right after a link's text and the note that holds the link's address)
// follow in the same way.
//
// followRenamedLabel(previous, next) -> next, or next with the other side renamed. It is applied to
// every change the editor installs, so it must cost little when no label changed: one pass over the
// block list comparing records by identity.

// The index of the one block that differs between the two lists, or -1 when none or several do,
// or the lists differ in length.
function changedBlock(before, after) {
  if (before.size !== after.size) {
    return -1;
  }
  var found = -1;
  for (var i = 0; i < after.size; i++) {
    if (before.get(i) !== after.get(i)) {
      if (found !== -1) {
        return -1;
      }
      found = i;
    }
  }
  return found;
}

// The index of the one note label whose text differs between the two versions of a block, when
// the block kept its kind and its spans their kinds (other text may have changed with it, as when a
// removal reaches into a label); -1 otherwise.
function changedLabel(before, after) {
  if (before.Key !== after.Key || before.Type !== after.Type || before.Spans.size !== after.Spans.size) {
    return -1;
  }
  var found = -1;
  for (var s = 0; s < after.Spans.size; s++) {
    var a = before.Spans.get(s);
    var b = after.Spans.get(s);
    if (a === b) {
      continue;
    }
    if (a.Type !== b.Type || a.Attributes !== b.Attributes) {
      return -1;
    }
    if (a.Text !== b.Text && b.Type === "NoteRef") {
      if (found !== -1) {
        return -1;
      }
      found = s;
    }
  }
  return found;
}

function isNote(block) {
  return block.Type === "Note" && block.Spans.first().Type === "NoteRef";
}

// Whether span s of block is a note's own label (as opposed to a reference).
function isNoteLabel(block, s) {
  return s === 0 && isNote(block);
}

// The index of the first note, other than block `except`, whose label is `label`; -1 when none.
function findNote(blocks, label, except) {
  for (var i = 0; i < blocks.size; i++) {
    var block = blocks.get(i);
    if (i !== except && isNote(block) && block.Spans.first().Text === label) {
      return i;
    }
  }
  return -1;
}

// Whether a reference other than span s of block b holds `label`.
function hasOtherReference(blocks, label, b, s) {
  for (var i = 0; i < blocks.size; i++) {
    var spans = blocks.get(i).Spans;
    for (var j = 0; j < spans.size; j++) {
      var span = spans.get(j);
      if (span.Type === "NoteRef" && span.Text === label && !(i === b && j === s) && !isNoteLabel(blocks.get(i), j)) {
        return true;
      }
    }
  }
  return false;
}

function relabel(block, s, label) {
  return block.set("Spans", block.Spans.setIn([s, "Text"], label));
}

// Every reference that holds `from` takes `to`; blocks without one stay the same records. Answers
// null when no reference holds `from`.
function renameReferences(blocks, from, to) {
  var renamed = false;
  var result = blocks.map(function (block) {
    var spans = block.Spans;
    for (var j = 0; j < spans.size; j++) {
      var span = spans.get(j);
      if (span.Type === "NoteRef" && span.Text === from && !isNoteLabel(block, j)) {
        block = relabel(block, j, to);
        renamed = true;
      }
    }
    return block;
  });
  return renamed ? result : null;
}

export function followRenamedLabel(previous, next) {
  if (next.blocks === previous.blocks) {
    return next;
  }
  var blocks = next.blocks;
  var b = changedBlock(previous.blocks, blocks);
  if (b === -1) {
    return next;
  }
  var block = blocks.get(b);
  var s = changedLabel(previous.blocks.get(b), block);
  if (s === -1) {
    return next;
  }
  var from = previous.blocks.get(b).Spans.get(s).Text;
  var to = block.Spans.get(s).Text;
  if (isNoteLabel(block, s)) {
    if (findNote(blocks, from, b) !== -1 || findNote(blocks, to, b) !== -1) {
      return next;
    }
    var renamed = renameReferences(blocks, from, to);
    return renamed === null ? next : next.set("blocks", renamed);
  }
  if (hasOtherReference(blocks, from, b, s) || findNote(blocks, to, -1) !== -1) {
    return next;
  }
  var note = findNote(blocks, from, -1);
  if (note === -1) {
    return next;
  }
  return next.set("blocks", blocks.set(note, relabel(blocks.get(note), 0, to)));
}
