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
// every change the editor installs, so it must cost little when no label changed: it looks at the
// caret's block first, and goes over the document only when a label there changed.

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

// One pass over the document for the labels `from` and `to`, leaving out span s of block b (the
// edited label): the first note holding `from` (-1 when none), whether a note holds `to`, and
// whether a reference holds `from`.
function survey(blocks, b, s, from, to) {
  var found = { noteFrom: -1, noteTo: false, referenceFrom: false };
  blocks.forEach(function (block, i) {
    block.Spans.forEach(function (span, j) {
      if (span.Type !== "NoteRef" || (i === b && j === s) || (span.Text !== from && span.Text !== to)) {
        return;
      }
      if (!isNoteLabel(block, j)) {
        found.referenceFrom = found.referenceFrom || span.Text === from;
      } else if (span.Text === to) {
        found.noteTo = true;
      } else if (found.noteFrom === -1) {
        found.noteFrom = i;
      }
    });
  });
  return found;
}

function relabel(block, s, label) {
  return block.set("Spans", block.Spans.setIn([s, "Text"], label));
}

// Every reference that holds `from` takes `to`; blocks without one stay the same records.
function renameReferences(blocks, from, to) {
  return blocks.map(function (block) {
    block.Spans.forEach(function (span, j) {
      if (span.Type === "NoteRef" && span.Text === from && !isNoteLabel(block, j)) {
        block = relabel(block, j, to);
      }
    });
    return block;
  });
}

export function followRenamedLabel(previous, next) {
  var blocks = next.blocks;
  // An edit in place leaves the caret in the block it changed: a change elsewhere is no label
  // edit, and the whole list is compared only once the caret's block holds a changed label.
  var b = next.selection.start.block;
  if (blocks === previous.blocks || b >= blocks.size || b >= previous.blocks.size || blocks.get(b) === previous.blocks.get(b)) {
    return next;
  }
  var block = blocks.get(b);
  var s = changedLabel(previous.blocks.get(b), block);
  if (s === -1 || changedBlock(previous.blocks, blocks) !== b) {
    return next;
  }
  var from = previous.blocks.get(b).Spans.get(s).Text;
  var to = block.Spans.get(s).Text;
  var found = survey(blocks, b, s, from, to);
  if (found.noteTo) {
    return next;
  }
  if (isNoteLabel(block, s)) {
    if (found.noteFrom !== -1 || !found.referenceFrom) {
      return next;
    }
    return next.set("blocks", renameReferences(blocks, from, to));
  }
  if (found.referenceFrom || found.noteFrom === -1) {
    return next;
  }
  return next.set("blocks", blocks.set(found.noteFrom, relabel(blocks.get(found.noteFrom), 0, to)));
}
