package com.veltra.orbique.singleuser;

import java.awt.BorderLayout;
import java.awt.Dimension;
import java.awt.Graphics;
import javax.swing.JFileChooser;
import javax.swing.JFrame;
import javax.swing.JMenu;
import javax.swing.JMenuBar;
import javax.swing.JMenuItem;
import javax.swing.JPanel;
import javax.swing.JScrollPane;
import javax.swing.JSplitPane;
import javax.swing.JTabbedPane;
import javax.swing.JTable;
import javax.swing.JTextPane;
import javax.swing.JTree;
import javax.swing.SwingUtilities;
import javax.swing.table.DefaultTableModel;
import javax.swing.text.BadLocationException;
import javax.swing.text.SimpleAttributeSet;
import javax.swing.text.StyleConstants;
import javax.swing.text.StyledDocument;
import javax.swing.tree.DefaultMutableTreeNode;

/**
 * The start-up benchmark's Swing application: a frame of the size of a small desktop application
 * (a menu bar, a table, a tree, a styled text pane and a file chooser). When the frame has first
 * painted itself it prints "shown" and ends the process.
 */
public final class Main {
  private Main() {}

  public static void main(String[] args) {
    SwingUtilities.invokeLater(Main::show);
  }

  private static void show() {
    JFrame frame = new JFrame("Lumora start-up") {
      private boolean painted;

      @Override
      public void paint(Graphics g) {
        super.paint(g);
        if (!painted) {
          painted = true;
          System.out.println("shown");
          System.out.flush();
          SwingUtilities.invokeLater(() -> System.exit(0));
        }
      }
    };
    frame.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
    frame.setJMenuBar(menuBar());
    JPanel content = new JPanel(new BorderLayout());
    JTabbedPane tabs = new JTabbedPane();
    tabs.addTab("Table", new JScrollPane(table()));
    tabs.addTab("Open", new JFileChooser());
    JSplitPane split = new JSplitPane(JSplitPane.HORIZONTAL_SPLIT, new JScrollPane(tree()),
        new JSplitPane(JSplitPane.VERTICAL_SPLIT, tabs, new JScrollPane(textPane())));
    content.add(split, BorderLayout.CENTER);
    frame.setContentPane(content);
    frame.setSize(new Dimension(1000, 700));
    frame.setVisible(true);
  }

  private static JMenuBar menuBar() {
    JMenuBar bar = new JMenuBar();
    for (String name : new String[] {"File", "Edit", "View", "Tools", "Help"}) {
      JMenu menu = new JMenu(name);
      for (int i = 1; i <= 6; i++) {
        menu.add(new JMenuItem(name + " item " + i));
      }
      bar.add(menu);
    }
    return bar;
  }

  private static JTable table() {
    DefaultTableModel model = new DefaultTableModel(new Object[] {"Name", "Size", "Kind", "Date"}, 0);
    for (int i = 0; i < 200; i++) {
      model.addRow(new Object[] {"item-" + i, i * 1024, i % 3 == 0 ? "folder" : "file", "2026-12-" + (i % 28 + 1)});
    }
    JTable table = new JTable(model);
    table.setAutoCreateRowSorter(true);
    return table;
  }

  private static JTree tree() {
    DefaultMutableTreeNode root = new DefaultMutableTreeNode("Project");
    for (int i = 0; i < 10; i++) {
      DefaultMutableTreeNode folder = new DefaultMutableTreeNode("folder " + i);
      for (int j = 0; j < 10; j++) {
        folder.add(new DefaultMutableTreeNode("file " + i + "." + j));
      }
      root.add(folder);
    }
    JTree tree = new JTree(root);
    tree.expandRow(1);
    return tree;
  }

  private static JTextPane textPane() {
    JTextPane pane = new JTextPane();
    StyledDocument document = pane.getStyledDocument();
    SimpleAttributeSet bold = new SimpleAttributeSet();
    StyleConstants.setBold(bold, true);
    try {
      document.insertString(0, "Notes\n", bold);
      document.insertString(document.getLength(), "A styled text pane with some text in it.\n", null);
    } catch (BadLocationException e) {
      throw new IllegalStateException(e);
    }
    return pane;
  }
}
