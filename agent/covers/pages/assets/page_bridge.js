// The one way a page posts to the agent, first in every page's first script:
// sendToAgent(text) posts the text over the bridge and postToAgent(message)
// posts the message's JSON text; both return false when the bridge throws,
// so the page can undo what it showed.
function sendToAgent(text) {
  try {
    window.webkit.messageHandlers.orbitkeeper.postMessage(text);
    return true;
  } catch (e) {
    return false;
  }
}
function postToAgent(message) { return sendToAgent(JSON.stringify(message)); }
