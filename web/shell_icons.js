// The pictures of the study window's buttons, drawn in SVG on a 20 x 20
// grid with the current text colour, so that they follow the button's state
// and stay sharp at any zoom. window.LanternIcons[command] is the inside of
// an <svg viewBox="0 0 20 20">.
(() => {
  'use strict';
  const stroke = 'fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"';
  const card = (x, y) => `<rect x="${x}" y="${y}" width="11" height="13" rx="1.5" ${stroke}/>`;
  window.LanternIcons = {
    GoBack: `<path d="M16 10H5M9 5l-5 5 5 5" ${stroke}/>`,
    GoForward: `<path d="M4 10h11M11 5l5 5-5 5" ${stroke}/>`,
    NewChapter: `<path d="M5 2.5h7l3.5 3.5v11.5H5z" ${stroke}/><path d="M10 8.5v6M7 11.5h6" ${stroke}/>`,
    OpenAllChapters: `<path d="M2.5 6.5v9h12" ${stroke}/><path d="M5 4h4l1.5 1.5h6v8H5z" ${stroke}/>`,
    OpenChapters: `<path d="M2.5 5h5l1.5 1.5h8.5v9.5h-15z" ${stroke}/>`,
    Print: `<path d="M6 7V3h8v4M6 14H3.5V8h13v6H14" ${stroke}/><path d="M6 11.5h8V17H6z" ${stroke}/>`,
    PreviousChapter: `<path d="M10 5l-5 5 5 5M16 5l-5 5 5 5" ${stroke}/>`,
    PreviousCard: `<path d="M13 4l-6 6 6 6" ${stroke}/>`,
    NextChapter: `<path d="M4 5l5 5-5 5M10 5l5 5-5 5" ${stroke}/>`,
    NextCard: `<path d="M7 4l6 6-6 6" ${stroke}/>`,
    AddCardEnd: `${card(3, 4)}<path d="M14 12v6M11 15h6" ${stroke}/>`,
    MemoryToolbox: `<path d="M2.5 8h15v8.5h-15zM7 8V5.5h6V8M2.5 11.5h15" ${stroke}/>`,
    Organise: `<path d="M3 3h5v5H3zM12 3h5v5h-5zM3 12h5v5H3zM12 12h5v5h-5z" ${stroke}/>`,
    ChapterMaintenance: `<circle cx="5.5" cy="14.5" r="2.5" ${stroke}/><circle cx="14.5" cy="14.5" r="2.5" ${stroke}/>` +
      `<path d="M7.3 12.7L15 3M12.7 12.7L5 3" ${stroke}/>`,
    Undo: `<path d="M7 4L3 8l4 4" ${stroke}/><path d="M3 8h8.5a4.5 4.5 0 010 9H8" ${stroke}/>`,
    Redo: `<path d="M13 4l4 4-4 4" ${stroke}/><path d="M17 8H8.5a4.5 4.5 0 000 9H12" ${stroke}/>`,
    ProgressReport: `<path d="M3 17h14M5 17V11M9 17V6M13 17V9M17 17V4" ${stroke}/>`,
    Help: `<circle cx="10" cy="10" r="7.5" ${stroke}/><path d="M7.8 7.8a2.3 2.3 0 114 1.6c-.9.7-1.8 1.2-1.8 2.6" ${stroke}/>` +
      '<circle cx="10" cy="14.6" r="1.1" fill="currentColor"/>',
    Search: `<circle cx="8.5" cy="8.5" r="5" ${stroke}/><path d="M12.2 12.2L17 17" ${stroke}/>`,
    KnowledgeTree: `<path d="M10 17V9M10 9L5 5M10 9l5-4M10 12l-3.5-2.5" ${stroke}/>` +
      '<circle cx="5" cy="5" r="1.8" fill="currentColor"/><circle cx="15" cy="5" r="1.8" fill="currentColor"/>',
  };
})();
