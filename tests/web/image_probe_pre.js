// Before image_probe's main() runs: copies the files that web_image_reference wrote into
// the build folder's image_fixtures/ to /fixtures in the program's file system.
Module['preRun'] = (Module['preRun'] || []).concat([function () {
  addRunDependency('image fixtures');
  FS.mkdir('/fixtures');
  var copy = async function (file) {
    var response = await fetch('image_fixtures/' + file);
    if (!response.ok) throw new Error('image_fixtures/' + file + ': ' + response.status);
    FS.writeFile('/fixtures/' + file, new Uint8Array(await response.arrayBuffer()));
  };
  (async function () {
    await copy('manifest.txt');
    var lines = FS.readFile('/fixtures/manifest.txt', { encoding: 'utf8' }).split('\n');
    for (var i = 0; i < lines.length; ++i) {
      var words = lines[i].split(' ');
      if (words.length != 3) continue;
      await copy(words[1]);
      if (words[2] != 'fail') await copy(words[2]);
    }
  })().then(function () {
    removeRunDependency('image fixtures');
  }, function (error) {
    err('cannot fetch the test images: ' + error.message);
  });
}]);
